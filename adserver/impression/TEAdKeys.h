// The keys that the library adds to the dictionary in which the server sent an ad. All are saved with the ad.
#pragma once

#include "foundation/TEKey.h"

namespace keys {

// In the ad itself.
inline constinit const TEKey serverURL{"serverURL"};
inline constinit const TEKey adType{"adType"};
inline constinit const TEKey privateClientBundleID{"_private_ClientBundleID"};
inline constinit const TEKey privateSection{"_private_Section"};
inline constinit const TEKey privateSharedData{"_private_SharedData"};
inline constinit const TEKey privateLastAccessedTime{"_private_LastAccessedTime"};
inline constinit const TEKey privateConsumedImpressions{"_private_ConsumedImpressions"};
inline constinit const TEKey privateCheckedOutImpressions{"_private_CheckedOutImpressions"};
inline constinit const TEKey privateAdEventQueue{"_private_AdEventQueue"};

// Only in the copy that a client gets: the identifier of its impression.
inline constinit const TEKey privateUniqueIdentifier{"_private_UniqueIdentifier"};

// In the dictionary that the ads of one batch share.
inline constinit const TEKey sharedBatchID{"_shared_BatchID"};
inline constinit const TEKey sharedMessageSequenceNumber{"_shared_MessageSequenceNumber"};

// In the dictionary of one checked-out impression.
inline constinit const TEKey transientReferenceCount{"_transient_ReferenceCount"};
inline constinit const TEKey transientCurrentImpressionSequence{"_transient_CurrentImpressionSequence"};
inline constinit const TEKey transientHasImpressed{"_transient_HasImpressed"};
inline constinit const TEKey transientIsVisible{"_transient_IsVisible"};
inline constinit const TEKey transientAdShownTimestamp{"_transient_AdShownTimestamp"};
inline constinit const TEKey transientAccumulatedVisibilityTime{"_transient_AccumulatedVisibilityTime"};
inline constinit const TEKey transientPlaybackStartTime{"_transient_PlaybackStartTime"};
inline constinit const TEKey transientPlaybackTime{"_transient_PlaybackTime"};
inline constinit const TEKey transientMediaHash{"_transient_MediaHash"};
inline constinit const TEKey transientAssetMetrics{"_transient_AssetMetrics"};
inline constinit const TEKey transientClickLocation{"_transient_ClickLocation"};
inline constinit const TEKey transientClickCount{"_transient_ClickCount"};
inline constinit const TEKey transientHasUnconfirmedClick{"_transient_HasUnconfirmedClick"};
inline constinit const TEKey transientContentErrorCount{"_transient_ContentErrorCount"};
inline constinit const TEKey transientBannerCustomMetadata{"_transient_BannerCustomMetadata"};
inline constinit const TEKey transientStoryboardPresented{"_transient_StoryboardPresented"};
inline constinit const TEKey transientImpressionSource{"_transient_ImpressionSource"};
inline constinit const TEKey transientClickSource{"_transient_ClickSource"};
inline constinit const TEKey transientVisuallyEngaged{"_transient_VisuallyEngaged"};

// The same, for an impression that fills a radio slot.
inline constinit const TEKey ruvoAdSpace{"_ruvo_adSpace"};
inline constinit const TEKey ruvoRuvoStationBlob{"_ruvo_ruvoStationBlob"};
inline constinit const TEKey ruvoRuvoTrackBlob{"_ruvo_ruvoTrackBlob"};
inline constinit const TEKey ruvoSlotIdentifier{"_ruvo_slotIdentifier"};
inline constinit const TEKey ruvoSlotPosition{"_ruvo_slotPosition"};
inline constinit const TEKey ruvoSlotVisuallyEngaged{"_ruvo_slotVisuallyEngaged"};

}  // namespace keys
