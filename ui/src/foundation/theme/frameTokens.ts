// Base frame palettes, used by components that do not follow the product theme.
export interface FrameTokens {
  railBg: string;
  panelBg: string;
  mainBg: string;
  topBarBg: string;
  border: string;
  textHeading: string;
  textBody: string;
  textMuted: string;
  railIcon: string;
  railIconHover: string;
  railHoverBg: string;
  panelItemHoverBg: string;
  panelItemHoverText: string;
  hairline: string;
  popoverBg: string;
}

export const FRAME_TOKENS: Record<'light' | 'dark', FrameTokens> = {
  light: {
    railBg: '#FFFFFF',
    panelBg: '#FAFBFD',
    mainBg: '#F4F6FA',
    topBarBg: '#FFFFFF',
    border: '#E5E8EB',
    textHeading: '#333347',
    textBody: '#6B6B80',
    textMuted: '#8E8EA0',
    railIcon: '#8E8EA0',
    railIconHover: '#6B6B80',
    railHoverBg: '#F0F3F8',
    panelItemHoverBg: 'rgba(255,255,255,0.8)',
    panelItemHoverText: '#333347',
    hairline: 'rgba(15,18,30,0.06)',
    popoverBg: 'linear-gradient(180deg, rgba(255,255,255,0.98), rgba(250,250,252,0.97))',
  },
  dark: {
    railBg: '#15151D',
    panelBg: '#17171F',
    mainBg: '#0E0E14',
    topBarBg: '#15151D',
    border: '#2A2A38',
    textHeading: '#E8E8F2',
    textBody: '#B8B8C8',
    textMuted: '#7A7A8C',
    railIcon: '#7A7A8C',
    railIconHover: '#B8B8C8',
    railHoverBg: '#23232F',
    panelItemHoverBg: 'rgba(255,255,255,0.06)',
    panelItemHoverText: '#E8E8F2',
    hairline: 'rgba(255,255,255,0.07)',
    popoverBg: 'linear-gradient(180deg, rgba(28,28,38,0.98), rgba(22,22,30,0.97))',
  },
};

/** Under the product theme the frame takes its tokens from the product palette. */
export const PRODUCT_FRAME_TOKENS: FrameTokens = {
  railBg: 'var(--color-content2)',
  panelBg: 'var(--color-content1)',
  mainBg: 'var(--color-background)',
  topBarBg: 'var(--color-content1)',
  border: 'var(--color-divider)',
  textHeading: 'var(--color-foreground)',
  textBody: 'var(--color-default-600)',
  textMuted: 'var(--color-default-500)',
  railIcon: 'var(--color-default-500)',
  railIconHover: 'var(--color-foreground)',
  railHoverBg: 'var(--color-default-100)',
  panelItemHoverBg: 'var(--color-default-100)',
  panelItemHoverText: 'var(--color-foreground)',
  hairline: 'var(--color-divider)',
  popoverBg: 'var(--color-content1)',
};
