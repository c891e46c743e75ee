// The endpoint catalogue: one object per resource family. Page issues add their families here.
export * from './accounts';
export * from './bulk';
export * from './keywords';
export * from './notifications';
export * from './users';
