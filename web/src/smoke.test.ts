describe('test set-up', () => {
  it('runs in a DOM', () => {
    expect(document.createElement('div')).toBeInstanceOf(HTMLElement);
  });
});
