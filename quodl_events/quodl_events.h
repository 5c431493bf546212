/*******************************************************************************
 BEGIN_JUCE_MODULE_DECLARATION

  ID:                 quodl_events
  vendor:             quodl
  version:            1.0.0
  name:               quodl events
  description:        Changes made on any thread, the audio thread included, handed to the message thread by one shared timer.
  license:            Proprietary
  dependencies:       juce_events

 END_JUCE_MODULE_DECLARATION
*******************************************************************************/

#pragma once
#define QUODL_EVENTS_H_INCLUDED

#include <juce_events/juce_events.h>

#include "ChangeHandOff.h"
