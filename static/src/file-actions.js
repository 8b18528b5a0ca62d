// Set up by the file browser page (index.html) with its `page` object.
export function setUp(page) {
  void page;
}
