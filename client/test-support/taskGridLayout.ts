// Test support: jsdom lays nothing out, so the task grid's scrolling body is given the size of a
// desktop window's; every other element keeps what jsdom says.
export function sizeTaskGridBody(): void {
  const sized = (property: 'clientWidth' | 'clientHeight', size: number) => {
    const inherited = Object.getOwnPropertyDescriptor(Element.prototype, property)!;
    Object.defineProperty(HTMLElement.prototype, property, {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains('task-grid-body') ? size : (inherited.get!.call(this) as number);
      },
    });
  };
  sized('clientWidth', 1000);
  sized('clientHeight', 720);
}
