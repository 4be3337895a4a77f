// Why reading or decoding a capture failed. The window only needs true or
// false; pelltrim-cli prints the reason.
//
// Two kinds of refusal are kept apart: the capture is damaged (the format
// forbids what it holds, or it is cut short), or it is beyond our limit
// (the format allows it, but it is larger than this program handles; see
// capture/limits.h).
#pragma once

namespace capture {

enum class CaptureError {
  None,
  CannotOpen,        // missing, no access, a folder, or held open by another process
  ReadFailed,        // the system refused a read
  NotACapture,       // the content test failed
  // Damaged: the container.
  TooShort,          // shorter than its record list promises (capacity below zero)
  BadBlockTag,       // a record offset does not lead to "DBLK"
  BlocksDoNotFit,    // the blocks together exceed the capacity
  OutOfMemory,
  // Damaged: the picture.
  NoImageTag,        // the payload does not begin with "BD"
  BadTileTag,        // a tile does not begin with "BH"
  RowOutsidePicture, // a tile row lies below the raster's last row
  PayloadTruncated,  // the payload ends before what its fields promise
  BadField,          // a negative or zero size field where tiles are present
  // Beyond our limit: the raster.
  TooLarge,          // the raster holds more pixels than we allocate
  // Added later; kept at the end so that the earlier values stay put.
  FileEndsEarly,     // damaged: the file ends inside a block it promises
  PayloadTooLarge,   // beyond our limit: more payload bytes than we read
  TileColumnTooFar,  // damaged: a tile column starts past pixel 10922
};

// A plain-words reason for a user of pelltrim-cli: "the capture is
// damaged: ..." where the format forbids what the file holds, "... larger
// than this program handles" where only our limit refuses it.
const char* ErrorText(CaptureError e);

}  // namespace capture
