// The products Amazon finds on a Store page address, as links to their product pages.
import { Anchor, Badge, Button, Group, Stack, Text, TextInput } from '@mantine/core';
import { useMutation } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { storesApi } from '../../foundation/api/catalogue/stores';
import { errorText, toast } from '../../foundation/notifications/toast';
import { openExternalUrl } from '../../platform/shell';
import { lookupUrl, productUrl } from './storeLinks';

export function AsinLookup({ accountId, marketplaceId }: { accountId: string | null; marketplaceId: string | null }) {
  const { t } = useTranslation('ui');
  const [text, setText] = useState('');
  const lookup = useMutation({
    mutationFn: (url: string) => storesApi.asinsByUrl(url, accountId),
    onSuccess: (answer) => toast.success(t('asins_found', { count: answer?.asins?.length ?? 0 })),
    onError: (e) => toast.error(errorText(e, t('lookup_failed'))),
  });
  const submit = () => {
    if (!accountId) return toast.error(t('select_an_ad_account_first'));
    const url = lookupUrl(text);
    if (!url) return toast.error(t('enter_a_valid_http_s_url'));
    lookup.mutate(url);
  };
  const answer = lookup.data;
  const asins = answer?.asins ?? [];
  return (
    <Stack gap="xs" data-testid="asin-lookup">
      <Group align="end">
        <TextInput
          label={t('store_page_url')}
          value={text}
          onChange={(e) => setText(e.currentTarget.value)}
          style={{ flex: 1 }}
        />
        <Button onClick={submit} disabled={!accountId} loading={lookup.isPending}>
          {t('look_up_asins')}
        </Button>
      </Group>
      <Text size="xs" c="dimmed">
        {t('find_landing_page_products_returned_by_amazon_products_in_dynamic_recommendations_fea')}
      </Text>
      {answer && (
        <>
          <Text size="sm" data-testid="asin-total">
            {t('results_total')} {asins.length} {t('asins')}
            {answer.storePageId ? `,Store Page ID: ${answer.storePageId}` : ''})
          </Text>
          {asins.length === 0 ? (
            <Text size="sm">{t('no_asins_found')}</Text>
          ) : (
            <Group gap={6}>
              {asins.map((asin) => {
                const href = productUrl(asin, marketplaceId);
                return (
                  <Badge key={asin} variant="light" data-asin={asin}>
                    <Anchor
                      href={href}
                      size="xs"
                      onClick={(e) => {
                        e.preventDefault();
                        void openExternalUrl(href);
                      }}
                    >
                      {asin}
                    </Anchor>
                  </Badge>
                );
              })}
            </Group>
          )}
        </>
      )}
    </Stack>
  );
}
