#include "app/QuorvelApplication.h"

START_JUCE_APPLICATION (qrv::QuorvelApplication)
