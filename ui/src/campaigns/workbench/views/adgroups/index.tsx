import { AdGroupList, type WorkbenchViewProps } from '../entityList/lists';

export default function AdGroupsView({ adType }: WorkbenchViewProps) {
  return <AdGroupList adType={adType} />;
}
