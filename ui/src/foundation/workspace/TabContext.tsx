import { createContext, useContext } from 'react';

/** The id of the workspace tab a component renders in. */
export const TabIdContext = createContext<string | null>(null);

export const useTabId = (): string | null => useContext(TabIdContext);
