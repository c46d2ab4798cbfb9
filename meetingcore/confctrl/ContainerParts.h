// The members of the data container that live beside it.
#pragma once

#include "meetingcore/AudioEnergy.h"
#include "meetingcore/ConfRecorder.h"
#include "meetingcore/confctrl/FileNotifyDispatcher.h"
