import { Stack } from '@mantine/core';
import { NegativeList, type WorkbenchViewProps } from '../entityList/lists';

export default function NegativeView({ adType }: WorkbenchViewProps) {
  return (
    <Stack gap="lg">
      {adType !== 'sd' && <NegativeList adType={adType} entity="keywords" campaignLevel={false} />}
      <NegativeList adType={adType} entity="targets" campaignLevel={false} />
      {adType !== 'sd' && <NegativeList adType={adType} entity="keywords" campaignLevel />}
      {adType !== 'sd' && <NegativeList adType={adType} entity="targets" campaignLevel />}
    </Stack>
  );
}
