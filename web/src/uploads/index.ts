// Photos, proofs and stored images on the page.
export * from './upload';
export { useAttachmentImage } from './attachmentImage';
export { PersonAvatar, initials, type AvatarTone } from './PersonAvatar';
export { PhotoPicker, type PhotoPickerProps } from './PhotoPicker';
export { ProofControls, type ProofControlsProps, type ProofValue } from './ProofControls';
