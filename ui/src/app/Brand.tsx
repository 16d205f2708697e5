import './Brand.css';

/** The product's name, its second word in the accent colour. */
export function BrandName() {
  return (
    <>
      Tamsi <span class="brand-accent">Cursors</span>
    </>
  );
}
