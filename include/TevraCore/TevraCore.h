/// The whole C interface of TevraCore. Start with the conventions in TEBase.h.
#ifndef TEVRA_CORE_TEVRACORE_H
#define TEVRA_CORE_TEVRACORE_H

#include <TevraCore/TEAdPolicyEngine.h>
#include <TevraCore/TEAdReports.h>
#include <TevraCore/TEAdRequests.h>
#include <TevraCore/TEAdServer.h>
#include <TevraCore/TEAnalytics.h>
#include <TevraCore/TEBase.h>
#include <TevraCore/TEConstants.h>
#include <TevraCore/TEIdentity.h>
#include <TevraCore/TELogging.h>
#include <TevraCore/TEProtocol.h>
#include <TevraCore/TEProtocolMessages.h>
#include <TevraCore/TEResourceCache.h>

#endif
