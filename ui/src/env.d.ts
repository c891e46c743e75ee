declare const __API_BASE__: string;
declare const __MOCK_AUTH__: string;
