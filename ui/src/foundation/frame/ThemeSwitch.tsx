// Light / dark / follow-system switch in the header.
import { IconDevices, IconMoon, IconSun } from '@tabler/icons-react';
import { useTranslation } from 'react-i18next';
import { useTheme, type ThemePreference } from '../theme/ThemeProvider';

const OPTIONS: { value: ThemePreference; key: string; fallback: string; Icon: typeof IconSun }[] = [
  { value: 'light', key: 'theme.light', fallback: '浅色', Icon: IconSun },
  { value: 'dark', key: 'theme.dark', fallback: '深色', Icon: IconMoon },
  { value: 'auto', key: 'theme.auto', fallback: '跟随系统', Icon: IconDevices },
];

export function ThemeSwitch() {
  const { t } = useTranslation('common');
  const { theme, setTheme } = useTheme();
  return (
    <div
      role="radiogroup"
      aria-label={t('theme.label', { defaultValue: '主题' })}
      className="talvex-theme-switch"
    >
      {OPTIONS.map(({ value, key, fallback, Icon }) => {
        const label = t(key, { defaultValue: fallback });
        return (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={theme === value}
            aria-label={label}
            title={label}
            onClick={() => setTheme(value)}
          >
            <Icon size={14} />
          </button>
        );
      })}
    </div>
  );
}
