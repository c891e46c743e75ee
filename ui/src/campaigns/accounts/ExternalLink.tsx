// A link from data: only http(s) addresses become links (opened outside the program); anything
// else shows as text.
import { Anchor, Text } from '@mantine/core';
import { openExternalUrl } from '../../platform/shell';

export function httpUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const u = new URL(url.trim());
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null;
  } catch {
    return null;
  }
}

export function ExternalLink({ url, label }: { url: string | null | undefined; label: string }) {
  const href = httpUrl(url);
  if (!href) return <Text span size="sm">{label}</Text>;
  return (
    <Anchor
      href={href}
      size="sm"
      onClick={(e) => {
        e.preventDefault();
        void openExternalUrl(href);
      }}
    >
      {label}
    </Anchor>
  );
}
