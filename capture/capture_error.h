// Why reading or decoding a capture failed. The window only needs true or
// false; pelltrim-cli prints the reason.
#pragma once

namespace capture {

enum class CaptureError {
  None,
  CannotOpen,        // missing, no access, or held open by another process
  ReadFailed,        // the system refused a read, or the file ended early
  NotACapture,       // the content test failed
  TooShort,          // shorter than its record list promises (capacity below zero)
  BadBlockTag,       // a record offset does not lead to "DBLK"
  BlocksDoNotFit,    // the blocks together exceed the capacity
  OutOfMemory,
  NoImageTag,        // the payload does not begin with "BD"
  BadTileTag,        // a tile does not begin with "BH"
  RowOutsidePicture, // a tile row lies below the raster's last row
  PayloadTruncated,  // the payload ends before what its fields promise
  BadField,          // a negative or zero size field where tiles are present
  TooLarge,          // the raster exceeds the decoder's size limit
};

const char* ErrorText(CaptureError e);

}  // namespace capture
