// What a helper file may use of the web layer: the frames and the bridge's names.
#include "BridgeNames.h"
#include "FrameDecoder.h"
#include "FrameReader.h"
#include "FrameType.h"
#include "FrameWriter.h"
