/*******************************************************************************
 BEGIN_JUCE_MODULE_DECLARATION

  ID:                 quodl_web
  vendor:             quodl
  version:            1.0.0
  name:               quodl web view
  description:        JUCE 8's web browser component, parameter relays and attachments for JUCE 7 on Linux, with WebKitGTK in a helper process.
  license:            Proprietary
  dependencies:       juce_gui_extra juce_audio_processors quodl_events

 END_JUCE_MODULE_DECLARATION
*******************************************************************************/

#pragma once
#define QUODL_WEB_H_INCLUDED

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <quodl_events.h>

#include "frames/BridgeNames.h"
#include "frames/FrameDecoder.h"
#include "frames/FrameReader.h"
#include "frames/FrameType.h"
#include "frames/FrameWriter.h"
#include "browser/JsonText.h"
#include "browser/InteropScript.h"
#include "browser/PageMessage.h"
#include "browser/OptionsBuilder.h"
#include "browser/UnhandledKeyEvent.h"
#include "browser/WebViewBackend.h"
#include "browser/XErrorGuard.h"
#include "browser/WindowViewability.h"
#include "browser/WebBrowserComponent.h"
#include "helper/HelperLocator.h"
#include "helper/HelperProcess.h"
#include "helper/HelperConnection.h"
#include "helper/HelperFrames.h"
#include "helper/HelperBackend.h"
#include "relays/WebRelay.h"
#include "relays/WebNumberRelay.h"
#include "relays/WebSliderRelay.h"
#include "relays/WebToggleButtonRelay.h"
#include "relays/WebComboBoxRelay.h"
#include "attachments/RealtimeParameterAttachment.h"
#include "attachments/WebSliderParameterAttachment.h"
#include "attachments/WebToggleButtonParameterAttachment.h"
#include "attachments/WebComboBoxParameterAttachment.h"
