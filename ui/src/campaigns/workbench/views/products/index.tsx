import { ProductAdList, type WorkbenchViewProps } from '../entityList/lists';

export default function ProductAdsView({ adType }: WorkbenchViewProps) {
  return <ProductAdList adType={adType} />;
}
