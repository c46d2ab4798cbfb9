// The members of the data container that live beside it.
#pragma once

#include "meetingcore/recording/AudioEnergy.h"
#include "meetingcore/recording/ConfRecorder.h"
#include "meetingcore/confctrl/container/FileNotifyDispatcher.h"
