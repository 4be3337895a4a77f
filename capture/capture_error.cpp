#include "capture/capture_error.h"

namespace capture {

const char* ErrorText(CaptureError e) {
  switch (e) {
    case CaptureError::None: return "no error";
    case CaptureError::CannotOpen: return "cannot open";
    case CaptureError::ReadFailed: return "read failed";
    case CaptureError::NotACapture: return "not a capture";
    case CaptureError::TooShort: return "shorter than its record list";
    case CaptureError::BadBlockTag: return "bad block tag";
    case CaptureError::BlocksDoNotFit: return "blocks do not fit";
    case CaptureError::OutOfMemory: return "out of memory";
    case CaptureError::NoImageTag: return "no image tag";
    case CaptureError::BadTileTag: return "bad tile tag";
    case CaptureError::RowOutsidePicture: return "row outside the picture";
    case CaptureError::PayloadTruncated: return "picture data cut short";
    case CaptureError::BadField: return "bad header field";
    case CaptureError::TooLarge: return "picture too large";
  }
  return "unknown error";
}

}  // namespace capture
