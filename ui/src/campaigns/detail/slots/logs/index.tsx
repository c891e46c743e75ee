// The campaign detail's operation-log tab: the embedded log narrowed to this campaign.
import { OperationLogView } from '../../../../foundation/operationLog/OperationLogView';
import type { CampaignDetailSlotProps } from '../../slotRegistry';

export default function CampaignLogsSlot({ campaignId, accountId }: CampaignDetailSlotProps) {
  return <OperationLogView entityKind="campaign" entityId={campaignId} accountId={accountId} />;
}
