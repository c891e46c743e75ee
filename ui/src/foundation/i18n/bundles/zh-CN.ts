// Every zh-CN locale file in one module, so that a start needs one request for its texts.
export default import.meta.glob<Record<string, unknown>>('../../../../public/locales/zh-CN/*.json', {
  eager: true,
  import: 'default',
});
