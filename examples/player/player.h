// A small media player that hosts TevraCore.
//
//     player.c    starts the library, and plays the scenes named on the command line
//     banner.c    the life of one ad
//     account.c   what accounts need of a host, and a user who opts out
//     radio.c     a station with an ad break
#ifndef PLAYER_H
#define PLAYER_H

#include <TevraCore/TevraCore.h>
#include <TevraPlatform/varro.h>

#define ACCOUNT PLSTR("1001")
#define SHOP_CLIENT PLSTR("example.player.shop")
#define RADIO_CLIENT PLSTR("example.player.radio")

// The scenes. Each returns whether it went as told.
bool show_banner(void);
bool opt_out(void);
bool listen_to_radio(void);

// The callbacks of account.c. The context of the first two is the URL of the player's directory.
void store_secret(void* directory, PLStringRef key, PLDataRef data);
PLDataRef copy_secret(void* directory, PLStringRef key);
void ask_store(void* context, int32_t token, PLStringRef bag_key, PLDataRef body, PLDictionaryRef headers);

/// Prints a line of the story. The format is that of PLStringCreateWithFormat, where %@ is any object.
#define TELL(...) print_line(PLStringCreateWithFormat("player: " __VA_ARGS__))
void print_line(PLStringRef owned_line);

/// Stands for the user's looking or listening.
void pass_time(double seconds);

PLTypeRef name_of_ad(PLDictionaryRef ad);
void set_integer(PLMutableDictionaryRef dictionary, PLStringRef key, int32_t value);

#endif
