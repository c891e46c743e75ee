// Tab captions from the navigation items the user may see.
import { navTitleForPath, visibleNavGroups, type HasAnyScope } from '../frame/navItems';

export type Translate = (key: string) => string;

export function tabTitle(path: string, hasAnyScope: HasAnyScope, t: Translate): string {
  return navTitleForPath(visibleNavGroups(hasAnyScope), path, t);
}
