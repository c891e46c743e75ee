export * from './PageBlocks';
export * from './LoadError';
