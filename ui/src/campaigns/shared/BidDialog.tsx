// Sets one bid for many keywords or targets: a fixed value, a percentage change, or a bid suggested
// from a target ACoS, optionally with placement uplifts. The rules live in bidMath.
import { Button, Group, Modal, NumberInput, Select, Stack, Text, TextInput } from '@mantine/core';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  fixedPrefill,
  hasUsableAcos,
  newBid,
  placementValue,
  roundCents,
  type BidDirection,
  type BidMode,
} from './bidMath';
import { formatMoneyIn } from './money';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/NumberInput.css';

export interface BidPlacements {
  placementTop: number;
  placementProductPage: number;
}

export interface BidDialogProps {
  title?: string;
  currentBid?: number;
  /** Current ACoS as a fraction. */
  currentAcos?: number | null;
  /** The account currency; dollars when absent. */
  currency?: string | null;
  showPlacements?: boolean;
  placements?: Partial<BidPlacements>;
  onConfirm: (bid: number, placements?: BidPlacements) => void;
  onClose: () => void;
}

/** Mount anew for each opening. */
export function BidDialog({
  title,
  currentBid = 0,
  currentAcos,
  currency,
  showPlacements = false,
  placements,
  onConfirm,
  onClose,
}: BidDialogProps) {
  const { t } = useTranslation('common');
  const [mode, setMode] = useState<BidMode>('fixed');
  const [fixedText, setFixedText] = useState(() => fixedPrefill(currentBid));
  const [direction, setDirection] = useState<BidDirection>('down');
  const [percentText, setPercentText] = useState('10');
  const [targetAcosText, setTargetAcosText] = useState('25');
  const [top, setTop] = useState<string | number>(placements?.placementTop ?? 0);
  const [product, setProduct] = useState<string | number>(placements?.placementProductPage ?? 0);

  const bid = newBid({
    mode,
    currentBid,
    currentAcos,
    fixedText,
    direction,
    percentText,
    targetAcosText,
  });

  const confirm = () => {
    if (bid === null) return;
    onConfirm(
      roundCents(bid),
      showPlacements
        ? { placementTop: placementValue(top), placementProductPage: placementValue(product) }
        : undefined,
    );
  };

  return (
    <Modal opened onClose={onClose} title={title ?? t('bid.title')}>
      <Stack gap="sm">
        {currentBid > 0 && (
          <Text size="sm">
            {t('bid.currentBidLabel')}: {formatMoneyIn(currentBid, currency)}
          </Text>
        )}
        <Select
          label={t('bid.modeLabel')}
          value={mode}
          allowDeselect={false}
          onChange={(v) => v && setMode(v as BidMode)}
          data={[
            { value: 'fixed', label: t('bid.modeFixed') },
            { value: 'percent', label: t('bid.modePercent') },
            { value: 'acos', label: t('bid.modeAcos') },
          ]}
        />
        {mode === 'fixed' && (
          <TextInput
            label={t('bid.priceLabel')}
            type="number"
            min={0.02}
            step={0.01}
            value={fixedText}
            onChange={(e) => setFixedText(e.currentTarget.value)}
          />
        )}
        {mode === 'percent' && (
          <>
            <Select
              label={t('bid.directionLabel')}
              value={direction}
              allowDeselect={false}
              onChange={(v) => v && setDirection(v as BidDirection)}
              data={[
                { value: 'up', label: t('bid.directionUp') },
                { value: 'down', label: t('bid.directionDown') },
              ]}
            />
            <TextInput
              label={t('bid.rangeLabel')}
              type="number"
              min={1}
              max={100}
              value={percentText}
              onChange={(e) => setPercentText(e.currentTarget.value)}
            />
          </>
        )}
        {mode === 'acos' && (
          <>
            <TextInput
              label={t('bid.targetAcosLabel')}
              description={t('bid.targetAcosDescription')}
              type="number"
              min={1}
              max={100}
              step={0.5}
              value={targetAcosText}
              onChange={(e) => setTargetAcosText(e.currentTarget.value)}
            />
            {!hasUsableAcos(currentAcos) && (
              <Text size="sm" c="yellow.8" role="status">
                {t('bid.currentAcosUnavailable')}
              </Text>
            )}
          </>
        )}
        {showPlacements && (
          <>
            <Text fw={500} size="sm">
              {t('bid.placementsTitle')}
            </Text>
            <Text size="xs" c="dimmed">
              {t('bid.placementsDescription')}
            </Text>
            <Group grow>
              <NumberInput
                label={t('bid.placementTopLabel')}
                min={0}
                max={900}
                step={1}
                value={top}
                onChange={setTop}
              />
              <NumberInput
                label={t('bid.placementProductLabel')}
                min={0}
                max={900}
                step={1}
                value={product}
                onChange={setProduct}
              />
            </Group>
          </>
        )}
        {bid !== null && (
          <Text size="sm" fw={500} data-new-bid>
            {t('bid.newBidLabel')}: {formatMoneyIn(roundCents(bid), currency)}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            {t('actions.cancel')}
          </Button>
          <Button onClick={confirm} disabled={bid === null}>
            {t('actions.confirmBid')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
