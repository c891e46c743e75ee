export type AdType = 'sp' | 'sb' | 'sd';

/** Props every workbench view module receives. */
export interface WorkbenchViewProps {
  adType: AdType;
}
