import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../bridge/testing';
import { LibraryPage } from './LibraryPage';
import { localPack } from './fixtures';

const pack = (id: string, name: string) => localPack(id, name, `data:image/png;base64,${id}`);

async function mount() {
  const root = document.createElement('div');
  document.body.append(root);
  await act(async () => {
    render(<LibraryPage />, root);
  });
  // Let the listing's answer arrive and the page draw it.
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  return root;
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('LibraryPage', () => {
  it('shows each installed pack with its name and preview, in the order listed', async () => {
    installBridgeDouble({ commands: { list_cursor_packs: () => ({ packs: [pack('amber', 'Amber'), pack('neon', 'Neon')] }) } });
    const root = await mount();
    const cards = [...root.querySelectorAll('.pack-card')];
    expect(cards.map((card) => card.querySelector('strong')?.textContent)).toEqual(['Amber', 'Neon']);
    const images = cards.map((card) => card.querySelector('img'));
    expect(images.map((image) => image?.getAttribute('src'))).toEqual(['data:image/png;base64,amber', 'data:image/png;base64,neon']);
    expect(images[0]?.getAttribute('alt')).toBe('Amber cursor preview');
  });

  it('shows the back end’s error text unchanged', async () => {
    installBridgeDouble({
      commands: {
        list_cursor_packs: () => {
          throw 'Invalid imported cursor catalog: EOF while parsing a value at line 1 column 11';
        },
      },
    });
    const root = await mount();
    expect(root.querySelector('[role="alert"]')?.textContent).toBe(
      'Invalid imported cursor catalog: EOF while parsing a value at line 1 column 11',
    );
    expect(root.querySelector('.pack-card')).toBeNull();
  });

  it('minimizes and destroys the window from its title bar', async () => {
    const double = installBridgeDouble({
      commands: { list_cursor_packs: () => ({ packs: [] }) },
      platform: { 'window.minimize': () => null, 'window.destroy': () => null },
    });
    const root = await mount();
    expect(root.querySelector('.library-empty')).not.toBeNull();
    await act(async () => {
      root.querySelector<HTMLButtonElement>('[aria-label="Minimize window"]')!.click();
      root.querySelector<HTMLButtonElement>('[aria-label="Close window"]')!.click();
    });
    expect(double.names('platform')).toEqual(['window.minimize', 'window.destroy']);
  });
});
