// Renames a campaign or changes its budget. The answer says which fields reached Amazon; none means
// only the local draft changed, which the toast says plainly.
import { Button, Group, Modal, NumberInput, Stack, TextInput } from '@mantine/core';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { campaignsApi, type Campaign } from '../../foundation/api/catalogue/campaigns';
import { errorText, toast } from '../../foundation/notifications/toast';
import { editBody } from './detailMath';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/NumberInput.css';

/** Mount anew per opening and per version of the campaign. */
export function EditCampaignDialog({
  campaign,
  onClose,
  onSaved,
}: {
  campaign: Campaign;
  onClose: () => void;
  onSaved: () => void;
}) {
  const { t } = useTranslation('campaignDetail');
  const { t: tu } = useTranslation('ui');
  const [name, setName] = useState(campaign.campaignName ?? '');
  const [budget, setBudget] = useState<string | number>(
    campaign.budgetAmount === null || campaign.budgetAmount === undefined
      ? ''
      : campaign.budgetAmount,
  );
  const [saving, setSaving] = useState(false);
  const body = editBody(name, String(budget));

  const save = async () => {
    if (!body || saving) return;
    setSaving(true);
    try {
      const answer = await campaignsApi.update(campaign.id, body);
      const pushed = answer?.pushedFields ?? [];
      if (pushed.length > 0) toast.success(t('editModal.saved'));
      else toast.message(tu('only_the_local_draft_was_updated'));
      onSaved();
      onClose();
    } catch (e) {
      toast.error(errorText(e, t('editModal.saveFailed')));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal opened onClose={onClose} title={t('editModal.title')}>
      <Stack gap="sm">
        <TextInput
          label={t('editModal.name')}
          value={name}
          onChange={(e) => setName(e.currentTarget.value)}
        />
        <NumberInput
          label={t('editModal.budget')}
          description={t('editModal.budgetHint')}
          step={0.01}
          min={0}
          decimalScale={2}
          value={budget}
          onChange={setBudget}
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose} disabled={saving}>
            {t('editModal.cancel')}
          </Button>
          <Button onClick={() => void save()} disabled={!body} loading={saving}>
            {t('editModal.save')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
