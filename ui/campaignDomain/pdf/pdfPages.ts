// How one tall raster is laid over A4 pages: placed at full page width on every page, each page
// shifted up by one page height more, so each shows the next page-high slice.

export interface PdfPageLayout {
  imageWidth: number;
  imageHeight: number;
  // The vertical offset of the image on each page, page 1 first.
  offsets: number[];
}

export function pdfPageLayout(rasterWidth: number, rasterHeight: number, pageWidth: number, pageHeight: number): PdfPageLayout {
  const imageHeight = (rasterHeight * pageWidth) / rasterWidth;
  const offsets = [0];
  while (imageHeight - pageHeight * offsets.length > 0) offsets.push(-(pageHeight * offsets.length));
  return { imageWidth: pageWidth, imageHeight, offsets };
}

// The part of a PDF writer the pages need (jsPDF's methods of the same names).
export interface PdfPageWriter {
  pageWidth(): number;
  pageHeight(): number;
  addPage(): void;
  addJpeg(data: string, y: number, width: number, height: number): void;
}

export interface RasterImage {
  width: number;
  height: number;
  toDataURL(type: string, quality?: number): string;
}

export const JPEG_QUALITY = 0.92;

// The raster is encoded once and placed on as many pages as it needs.
export function drawPdfPages(writer: PdfPageWriter, raster: RasterImage): number {
  const image = raster.toDataURL('image/jpeg', JPEG_QUALITY);
  const layout = pdfPageLayout(raster.width, raster.height, writer.pageWidth(), writer.pageHeight());
  layout.offsets.forEach((offset, page) => {
    if (page > 0) writer.addPage();
    writer.addJpeg(image, offset, layout.imageWidth, layout.imageHeight);
  });
  return layout.offsets.length;
}
