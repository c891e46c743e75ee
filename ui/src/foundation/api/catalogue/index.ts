// The endpoint catalogue: one file per endpoint family, each declaring beside every endpoint its
// method and path template, its body and answer types, and (for writes) the query keys it makes
// stale; plus the family's query-key factory and the typed functions pages call.
//
// Adding a family: create `<family>.ts` here with
//   export const <family>Keys = { all: ['<family>'] as const, … };
//   export const <family>Endpoints = {
//     list: endpoint<Answer>()('GET', '/ads/<things>'),
//     update: endpoint<Answer, Body>()('PUT', '/ads/<things>/{id}', { invalidates: [<family>Keys.all] }),
//   };
//   export const <family>Api = { list: () => call(<family>Endpoints.list), … };
// and export it below. Every endpoint must be listed in contract/endpoints.json at the repository
// root; the contract test (contract.test.ts beside this folder) fails otherwise.
export * from './accounts';
export * from './auditLog';
export * from './auth';
export * from './automation';
export * from './bulk';
export * from './campaignResources';
export * from './campaigns';
export * from './childEntities';
export * from './creatives';
export * from './dayparting';
export * from './insights';
export * from './keywords';
export * from './livePortfolios';
export * from './monitoring';
export * from './notifications';
export * from './overview';
export * from './platform';
export * from './reports';
export * from './searchTerms';
export * from './snapshots';
export * from './stores';
export * from './users';
export * from './alerts';
export * from './warnings';
