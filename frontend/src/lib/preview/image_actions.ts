// Stand-in until the preview's image actions arrive.
export async function copyImageToClipboard(_address: string): Promise<void> {}
