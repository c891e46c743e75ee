import { Stack } from '@mantine/core';
import { KeywordList, TargetList, type WorkbenchViewProps } from '../entityList/lists';

export default function TargetingView({ adType }: WorkbenchViewProps) {
  return (
    <Stack gap="lg">
      {adType !== 'sd' && <KeywordList adType={adType} />}
      <TargetList adType={adType} />
    </Stack>
  );
}
