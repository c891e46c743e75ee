// Components of modules found by `import.meta.glob` (which must stay literal at each call site),
// loaded on first use. A path without a module gives null, so a page or view lands by existing.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

type Module<P> = { default: ComponentType<P> };

export function lazyModules<P>(
  modules: Record<string, () => Promise<Module<P>>>,
): (path: string) => LazyExoticComponent<ComponentType<P>> | null {
  const cache = new Map<string, LazyExoticComponent<ComponentType<P>>>();
  return (path) => {
    const loader = modules[path];
    if (!loader) return null;
    let component = cache.get(path);
    if (!component) {
      component = lazy(loader);
      cache.set(path, component);
    }
    return component;
  };
}
