import { audiencesOk, categoriesOk, type AudienceEntry } from './rules';

describe('category rule', () => {
  it.each([
    [{ categoryId: '123' }, true],
    [{ categoryId: '0123' }, false],
    [{ categoryId: '123', priceMin: '10', priceMax: '10' }, false],
    [{ categoryId: '123', priceMin: '9.99', priceMax: '10' }, true],
    [{ categoryId: '123', priceMin: '0' }, false],
    [{ categoryId: '123', ratingMax: '5' }, true],
    [{ categoryId: '123', ratingMax: '5.5' }, false],
    [{ categoryId: '123', priceMax: '1.234' }, false],
    [{ categoryId: '123', refinements: { brandId: '0' } }, false],
    [{ categoryId: '123', refinements: { brandId: '42', ratingMin: '3', ratingMax: '4' } }, true],
  ])('%j passes: %s', (category, ok) => {
    expect(categoriesOk([category])).toBe(ok);
  });

  it('counts extra targets against the limit of 100', () => {
    const list = Array.from({ length: 60 }, (_, i) => ({ categoryId: String(i + 1) }));
    expect(categoriesOk(list, 40)).toBe(true);
    expect(categoriesOk(list, 41)).toBe(false);
  });
});

describe('audience rule', () => {
  it.each<[AudienceEntry, boolean]>([
    [{ event: 'audience', audienceId: '4567' }, true],
    [{ event: 'audience', audienceId: 'abc' }, false],
    [{ event: 'views', relation: 'exactProduct', lookback: 180 }, false],
    [{ event: 'purchases', relation: 'exactProduct', lookback: 180 }, true],
    [{ event: 'views', relation: 'relatedProduct', lookback: 30 }, false],
    [{ event: 'purchases', relation: 'relatedProduct', lookback: 30 }, true],
    [{ event: 'views', relation: 'category', lookback: 30, category: { categoryId: '77' } }, true],
    [{ event: 'views', relation: 'category', lookback: 30, category: { categoryId: '077' } }, false],
  ])('%j passes: %s', (entry, ok) => {
    expect(audiencesOk([entry])).toBe(ok);
  });

  it('needs at least one entry', () => {
    expect(audiencesOk([])).toBe(false);
  });
});
