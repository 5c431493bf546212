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

#include "BridgeNames.h"
#include "FrameDecoder.h"
#include "FrameReader.h"
#include "FrameType.h"
#include "FrameWriter.h"
#include "JsonText.h"
#include "InteropScript.h"
#include "PageMessage.h"
#include "OptionsBuilder.h"
#include "UnhandledKeyEvent.h"
#include "WebViewBackend.h"
#include "XErrorGuard.h"
#include "WindowViewability.h"
#include "WebBrowserComponent.h"
#include "HelperLocator.h"
#include "HelperProcess.h"
#include "HelperConnection.h"
#include "HelperFrames.h"
#include "HelperBackend.h"
#include "WebRelay.h"
#include "WebSliderRelay.h"
#include "WebToggleButtonRelay.h"
#include "WebComboBoxRelay.h"
#include "RealtimeParameterAttachment.h"
#include "WebSliderParameterAttachment.h"
#include "WebToggleButtonParameterAttachment.h"
#include "WebComboBoxParameterAttachment.h"
