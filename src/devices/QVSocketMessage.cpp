/*
 * Maps command numbers to the names they are sent under. buildTable turns a list of literal pairs
 * into a map, messageWithCode keeps the one shared copy, and getMessageWithCode searches it. The
 * map is const once built, so threads can read it at the same time without a lock. Lookup runs
 * from number to name; finding a number by its name would mean walking the table.
 */
#include "devices/QVSocketMessage.h"

#include "platform/Log.h"

#include <initializer_list>
#include <utility>

namespace pravelo::devices {

namespace {

// Each call builds a new map from the same pairs, so it is called only to initialise the static in
// messageWithCode. Converting the names to QString here means a lookup need not convert them
// again.
std::map<QVMsgCode, QString> buildTable()
{
    // Take both the number and the name of a new row from the protocol, as neighbouring rows are
    // no guide. 6001 gets the brightness and 6002 sets it, but 6117 sets the shadow and 6118 gets
    // it, and 11007 and 11008 are in that reversed order too. There are also gaps, such as 2006.
    // The grouping is for readers only, since the map sorts by number.
    static const std::initializer_list<std::pair<QVMsgCode, const char *>> kPairs = {
        // Device and audio
        {2001, "get_mac_address"},
        {2002, "get_device_id"},
        {2003, "get_device_name"},
        {2004, "set_ble_name"},
        {2005, "get_noise_suppression_state"},
        {2007, "get_standby_time"},
        {2009, "get_device_version"},
        {2010, "get_device_prompt_sound"},
        {2011, "set_device_prompt_sound"},
        {2012, "get_device_light_effect"},
        {2013, "set_device_light_effect"},
        {2014, "get_device_hd_voice_state"},
        {2015, "set_device_hd_voice_state"},
        {2016, "get_device_gain_level"},
        {2017, "set_device_gain_level"},
        {2018, "get_device_sn"},
        {2019, "set_device_sn"},
        {2020, "reset"},
        {2021, "get_voice_pickup_mode"},
        {2023, "get_bluetooth_reconnection_state"},
        {2025, "get_bluetooth_state"},
        {2027, "get_output_noise_suppression_state"},
        {2029, "get_device_log"},
        {2030, "get_shutdown_time"},
        {2032, "get_auto_shutdown_state"},
        {2033, "set_auto_shutdown_state"},
        {2034, "get_mute_state"},
        {2035, "set_mute_state"},
        // Firmware
        {3001, "start_upgrade"},
        // Image
        {6001, "get_brightness"},
        {6002, "set_brightness"},
        {6003, "get_contrast"},
        {6004, "set_contrast"},
        {6005, "get_hue"},
        {6006, "set_hue"},
        {6007, "get_saturation"},
        {6008, "set_saturation"},
        {6011, "get_white_balance"},
        {6012, "set_white_balance"},
        {6013, "get_black_light"},
        {6014, "set_black_light"},
        {6015, "get_power_line_frequency"},
        {6016, "set_power_line_frequency"},
        {6019, "get_exposure"},
        {6020, "set_exposure"},
        {6029, "get_hdr"},
        {6030, "set_hdr"},
        {6039, "get_filter"},
        {6040, "set_filter"},
        {6041, "get_sharpness"},
        {6042, "set_sharpness"},
        {6043, "get_white_balance_mode"},
        {6044, "set_white_balance_mode"},
        {6051, "get_horizontal_flip"},
        {6052, "set_horizontal_flip"},
        {6053, "get_vertical_flip"},
        {6054, "set_vertical_flip"},
        {6109, "get_exposure_metering"},
        {6110, "set_exposure_metering"},
        {6113, "get_antiflicker"},
        {6114, "set_antiflicker"},
        {6115, "get_highlight"},
        {6116, "set_highlight"},
        {6117, "set_shadow"},
        {6118, "get_shadow"},
        {6121, "get_auto_flip"},
        {6122, "set_auto_flip"},
        // System, session and direct live
        {11001, "search_tovan_device"},
        {11002, "check_device"},
        {11003, "get_device_info"},
        {11005, "get_device_battery"},
        {11006, "set_device_password"},
        {11007, "set_action_on_power_button"},
        {11008, "get_action_on_power_button"},
        {11009, "format_sd_card"},
        {11010, "heartbeat"},
        {11011, "get_version_info"},
        {11014, "reboot"},
        {11018, "set_mic"},
        {11019, "check_password"},
        {11020, "pair_microphone"},
        {11022, "get_open_stream_state"},
        {11023, "set_open_stream_state"},
        {11024, "get_live_state"},
        {11025, "set_live_state"},
        {11026, "get_datetime"},
        {11027, "set_datetime"},
        {11028, "start_device_direct_live"},
        {11029, "stop_device_direct_live"},
        {11030, "get_device_direct_live_state"},
        // Stream
        {12001, "get_stream_parameters"},
        {12002, "set_stream_resolution"},
        {12003, "set_record_resolution"},
        {12004, "set_sd_record_state"},
        {12010, "get_video_source_latency"},
        {12011, "set_video_source_latency"},
        {12012, "get_mic_info"},
        {12015, "set_stream_bitrate"},
        // Lights
        {15002, "get_device_led_mode"},
        {15003, "set_device_led_mode"},
        {15004, "get_device_led_brightness"},
        {15005, "set_device_led_brightness"},
        // Power
        {16001, "turn_off"},
        {16002, "get_power_mode"},
        {16003, "set_auto_turn_off"},
        {16004, "set_power_external_usb_devices"},
        {16005, "set_startup_by_usb_cable"},
        // Files on the camera's card
        {17001, "get_file_list"},
        {17002, "get_file_info"},
        {17003, "delete_file"},
    };
    std::map<QVMsgCode, QString> table;
    // emplace keeps the first entry for a number and drops a later one without a word, so a
    // duplicate row would vanish unnoticed. Latin-1 conversion is enough because the names are
    // plain ASCII.
    for (const auto &[code, name] : kPairs)
        table.emplace(code, QString::fromLatin1(name));
    return table;
}

} // namespace

// The reference stays good until static objects are destroyed at exit, so callers may keep it.
// Iterating over it gives the commands in ascending order of number.
const std::map<QVMsgCode, QString> &QVSocketMessage::messageWithCode()
{
    // A function-local static is built exactly once even when first calls race.
    static const std::map<QVMsgCode, QString> table = buildTable();
    return table;
}

// Callers must test the result before using it: 2001 gives "get_mac_address", while 2006 is not
// listed, so its number is logged and nullopt comes back.
std::optional<QString> QVSocketMessage::getMessageWithCode(QVMsgCode code)
{
    const auto &table = messageWithCode();
    // find leaves the table as it is on a miss; operator[] would insert an empty name and cannot
    // be used on a const map.
    const auto it = table.find(code);
    if (it == table.end()) {
        PV_LOG_ERROR("{} does not have corresponding information", code);
        return std::nullopt;
    }
    // The caller gets its own QString, which shares the table's characters until one side changes,
    // so the copy is cheap and editing it leaves the table alone.
    return it->second;
}

} // namespace pravelo::devices
