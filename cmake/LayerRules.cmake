# Who may include whom. One line per rule: a folder, then what the files in
# it may include. A file belongs to the longest folder of this table that
# holds it (ui/model before ui); folders that are not here (tests, bench,
# fuzz) may include anything. A folder may always include its own files.
#
#   engine/          any header of that folder
#   engine/Seams.h   that header only
#   <std>            the C++ standard library (<name> without a dot or a slash)
#   <system>         any other header in angle brackets that is not Qt's
#   <Qt>             Qt's headers and what uic makes of the .ui files
#
# The generated NovuBuildInfo.h (version, date, data folder) is allowed
# everywhere. Several lines for one folder add up.
novu_layer(protocol       <std>)
novu_layer(engine         protocol/ <std>)
novu_layer(formats        protocol/ engine/ <std>)
novu_layer(ui/model       protocol/ engine/ formats/ <std>)
novu_layer(transport      protocol/ engine/Seams.h engine/SessionState.h engine/LinkStatus.h
                          engine/Log.h <system>)
novu_layer(platform/posix engine/Seams.h engine/TimerSchedule.h engine/Log.h transport/ <system>)
novu_layer(platform/qt    engine/Seams.h engine/TimerSchedule.h engine/Log.h transport/ <system> <Qt>)
novu_layer(wall           protocol/ engine/ formats/ transport/ <system>)
novu_layer(config         formats/ <system> <Qt>)

# The front ends: none includes another.
novu_layer(ui             protocol/ engine/ formats/ transport/ platform/qt/ config/ <system> <Qt>)
novu_layer(app            ui/ config/ engine/ transport/ platform/qt/ <system> <Qt>)
novu_layer(tools/cli      wall/ protocol/ engine/ formats/ transport/ platform/posix/ <system>)
# The service by job: the line under the API and the MQTT bridge, the daemon
# over all three; the line knows none of them.
novu_layer(service/line   wall/ protocol/ engine/ formats/ transport/ platform/qt/ <system> <Qt>)
novu_layer(service/api    service/line/ wall/ protocol/ engine/ formats/ transport/ platform/qt/
                          <system> <Qt>)
novu_layer(service/mqtt   service/line/ wall/ protocol/ engine/ formats/ transport/ platform/qt/
                          <system> <Qt>)
novu_layer(service/daemon service/line/ service/api/ service/mqtt/ wall/ protocol/ engine/ formats/
                          transport/ platform/qt/ <system> <Qt>)

# The simulator is the wall's stand-in in the tests: built on the frames
# alone, never on the console's logic, so that it can disagree with it.
novu_layer(tools/wallsim  protocol/ <system>)
