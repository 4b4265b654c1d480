import { useRef } from 'react';
import { Check, Search, Trash2, Upload } from 'lucide-react';
import { StudioDialog } from '../page/StudioDialog';
import { createUploadedImage, filterImages, presetStudioImages, writeUploadedImages } from './imageLibrary';
import type { StudioImageAsset } from './types';

// What the dialog keeps between openings, for as long as the editor lives.
export interface ImageLibraryMemory {
  search: string;
  address: string;
  chosen: string | null;
  alt: string;
  opened: boolean;
}

export function emptyImageLibraryMemory(): ImageLibraryMemory {
  return { search: '', address: '', chosen: null, alt: '', opened: false };
}

export interface ImageLibraryDialogProps {
  memory: ImageLibraryMemory;
  onMemoryChange: (memory: ImageLibraryMemory) => void;
  uploads: StudioImageAsset[];
  onUploadsChange: (uploads: StudioImageAsset[]) => void;
  onChoose: (src: string, alt: string) => void;
  onClose: () => void;
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('The image could not be read.'));
    reader.readAsDataURL(file);
  });
}

export function ImageLibraryDialog({ memory, onMemoryChange, uploads, onUploadsChange, onChoose, onClose }: ImageLibraryDialogProps) {
  const file = useRef<HTMLInputElement>(null);
  const set = (patch: Partial<ImageLibraryMemory>) => onMemoryChange({ ...memory, ...patch });
  const assets = [...filterImages(uploads, memory.search), ...filterImages(presetStudioImages, memory.search)];

  const upload = async (picked: File | undefined) => {
    if (!picked || !picked.type.startsWith('image/')) return;
    const dataUrl = await readAsDataUrl(picked).catch(() => null);
    if (!dataUrl) return;
    const asset = createUploadedImage(picked.name, dataUrl);
    const next = [asset, ...uploads];
    writeUploadedImages(next);
    onUploadsChange(next);
    set({ chosen: asset.src });
  };

  const addAddress = () => {
    const trimmed = memory.address.trim();
    if (trimmed) set({ chosen: trimmed });
  };

  return (
    <StudioDialog
      title="Image Library"
      subtitle="Upload, paste a URL, or select a preset"
      onClose={onClose}
      className="studio-image-library"
      footer={
        <>
          <label className="studio-field studio-field--inline">
            <span>Alt text</span>
            <input placeholder="Describe the image" value={memory.alt} onChange={(event) => set({ alt: event.target.value })} />
          </label>
          <button type="button" className="studio-secondary-button" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="studio-primary-button"
            disabled={!memory.chosen}
            onClick={() => {
              if (!memory.chosen) return;
              onChoose(memory.chosen, memory.alt);
              onClose();
            }}
          >
            Use Image
          </button>
        </>
      }
    >
      <div className="studio-gallery-tools">
        <label className="studio-search">
          <Search size={14} aria-hidden="true" />
          <input type="search" placeholder="Search images" aria-label="Search images" value={memory.search} onChange={(event) => set({ search: event.target.value })} />
        </label>
        <button type="button" className="studio-secondary-button" onClick={() => file.current?.click()}>
          <Upload size={14} aria-hidden="true" /> Upload
        </button>
        <input
          ref={file}
          type="file"
          accept="image/*"
          hidden
          onChange={(event) => {
            void upload(event.target.files?.[0]);
            event.target.value = '';
          }}
        />
      </div>
      <div className="studio-image-address">
        <input
          placeholder="Paste an image URL"
          aria-label="Paste an image URL"
          value={memory.address}
          onChange={(event) => set({ address: event.target.value })}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              addAddress();
            }
          }}
        />
        <button type="button" className="studio-secondary-button" onClick={addAddress}>
          Add URL
        </button>
      </div>
      {assets.length === 0 ? (
        <div className="studio-empty-state">
          <strong>No images found</strong>
          <span>Upload an image or clear your search.</span>
        </div>
      ) : (
        <div className="studio-image-grid">
          {assets.map((asset) => (
            <div key={asset.id} className={`studio-image-card${asset.src === memory.chosen ? ' is-selected' : ''}`}>
              <button type="button" className="studio-image-card__pick" aria-label={asset.name} onClick={() => set({ chosen: asset.src })}>
                <img src={asset.src} alt="" />
                <span>{asset.name}</span>
                {asset.src === memory.chosen ? <Check size={14} aria-label="Chosen" /> : null}
              </button>
              {asset.source === 'upload' ? (
                <button
                  type="button"
                  className="studio-icon-button"
                  title="Delete image"
                  aria-label="Delete image"
                  onClick={() => {
                    const next = uploads.filter((entry) => entry.id !== asset.id);
                    writeUploadedImages(next);
                    onUploadsChange(next);
                  }}
                >
                  <Trash2 size={14} />
                </button>
              ) : null}
            </div>
          ))}
        </div>
      )}
    </StudioDialog>
  );
}
