export { buildAccessRights, NO_RIGHTS, scopesOf } from './rights';
export type { AccessRights } from './rights';
export { currentAccessRights, hasAnyScope, useAccess } from './useAccess';
