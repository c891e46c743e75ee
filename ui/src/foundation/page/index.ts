export * from './PageBlocks';
