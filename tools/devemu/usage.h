/*
 * Describes the program's command line and standard-input commands, and maps each command word to
 * a Command value. HelpText is one fixed text for the user to read. Commands pairs each of the
 * eleven command words with its enumerator. commandNamed looks a word up in Commands, and nameOf
 * looks up the word for an enumerator. Both walk the same table, and both are constexpr, so either
 * can be evaluated at compile time. A command added to Command needs a row in Commands before
 * either lookup knows it.
 */
#pragma once
// What the emulator program takes: its help text (devemu --help) and its commands on standard
// input. The command table is the one the program reads its input by, so a command it knows and
// the texts that name it cannot drift apart unnoticed.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace kvr::devemu {

// The raw string starts right after R"( with "usage:", so it has no leading blank line, and it
// ends with the newline before )". The eleven command words under "Commands on standard input" are
// the same eleven words in Commands, so a word renamed in one place has to be renamed in the
// other.
inline constexpr const char* HelpText = R"(usage: devemu [--device KEY=VALUE,...]... [--udp-target HOST:PORT]... [--broadcast-ms N]

Serves emulated devices on loopback: each listens for the communication server on TCP and sends
its status to every UDP target every N ms (1000; 0 sends none).

Options:
  --device KEY=VALUE,...    one device (repeatable; without any, one device with the defaults)
  --udp-target HOST:PORT    where status broadcasts and global logic states go (repeatable;
                            without any, none are sent), e.g. 127.255.255.255:2009
  --broadcast-ms N          the status broadcast period in ms (1000; 0: none)
  --help                    this text

Numbers, here and in the commands, are decimal, or hexadecimal after 0x; a number that is not
one, or one out of its range, is refused: the emulator says which and why, and ends with exit
code 64. So is an empty place in a list (silent=, silent=1/, cards=, a comma too many), a key
without its value, a value on a key that stands alone (pty=x) and a text the device cannot hold.

Device keys (the value of a key not given in parentheses):
  ip=ADDRESS                the address to listen at (127.0.0.2)
  port=N                    the TCP port, 0 for any free one (0)
  pid=ABCD                  the project ID, one to four letters ("TEST")
  did=N                     the device ID (1)
  name=TEXT                 the device name ("EMU"), typed in UTF-8, held in the device's code page
                            (1 to 35 characters)
  stamp=N                   the change time of the configuration the device runs (0)
  image=FILE                the configuration, a device file (.kvf: the image as it stands, its
                            header giving its length); without it the device holds a new
                            device's configuration, as Add Device makes it, under pid, did, name
                            and stamp
  serial=N                  the serial number (the last two bytes of ip and did: 127.0.0.2 with
                            did=1 is 000201)
  firmware=N                the firmware version (0x05140000)
  hardware=TEXT             the hardware name of the newer-generation device record ("DSP-EMU";
                            1 to 10 characters)
  pty                       serve a pseudo-terminal too, SLIP-framed; its path is printed (none)
  broadcasts=older|newer|both
                            which status records go out every period (both)
  quiet                     start with the status broadcasts stopped, as after the command
                            quiet N (talk N starts them; without it they go from the start)
  modules=NUMBER:TYPE:INDEX/...
                            modules listed in the status broadcast and answering module
                            information (at most 32; without it the broadcast lists module 1,
                            the frame's controller, alone)
  pages=N                   made-up status pages per module not in modules= (4)
  page=MODULE:PAGE:HEX      one status page of a module, 1 to 8 data bytes (repeatable; a page
                            not given is made up)
  status=MODULE:FILE        a module's status pages from a file, 8 bytes a page (repeatable; as
                            page=)
  cards=MODULE:SLOT:CODE:SERIAL:REV[:FA]/...
                            cards in the slot indexes 0-9 of a carrier module (type 4); a slot not
                            given keeps its default: a card in slot index 0, the others empty

Fault knobs (device keys too, each off unless given; N means every n-th answer of the device):
  older-firmware            the serial and version request 0x112E0000 goes unanswered; the module
                            request 0x0600 tells the version
  silent=NUMBER/...         modules that answer no module information
  burn-fail=NUMBER/...      modules that report a failed burn (0x03 0x00)
  burn-silent=NUMBER/...    modules that report no burn
  burn-stranger=NUMBER      a module not in the list that reports a burn first
  flash-burn                a written file is first reported as burning into flash
                            (0x82010001), done 500 ms later
  delay=MS                  every answer this much later
  drop=N, dup=N             every n-th answer dropped, or sent twice
  late=N:MS                 every n-th answer MS later
  cut-after=N               the link is cut after N received blocks
  corrupt-crc               file reads report a wrong CRC-32
  bad-id=N, bad-len=N, flip=N
                            every n-th answer under another block's ID (bit 0 of the ID flipped),
                            one data byte longer (one shorter when it has 255), or with its data
                            bytes inverted

Once listening it prints "device N tcp=IP:PORT udp=PORT [pty=PATH]" per device, then
"devemu ready".

Commands on standard input, one a line (N is the device number from 1; numbers decimal, or
hexadecimal after 0x); the emulator ends with its standard input. It answers each line with
"ok COMMAND" once done, or with "refused LINE: WHY" when it cannot take it (an unknown command,
a device it does not have, an argument missing, out of its range or one too many, data that is
not hex), and then does nothing of it:
  error N MODULE CODE P1 [P2]   send an error report block 0x0F10xxxx (xxxx the module, 0-65535)
                                to the connected clients: the code in data bytes 0-1, parameter
                                1 in bytes 4-5, parameter 2 (0) in bytes 6-7, each 16 bits,
                                big-endian
  logic N NUMBER STATE          send a global logic state datagram to the UDP targets: global
                                logic NUMBER (0-199) on (STATE 1) or off (0)
  state N ID VALUE              set the state of logic source ID (a logic-source ID, 14 bits:
                                1-16383) to VALUE (0-255) and report it to the connected clients
                                as block 0x110E0000 (ID high byte first, state); the device answers
                                the same block to a request 0x110E0000 with the ID
  cut N                         drop the device's connections and stop listening
  resume N                      listen again on the same port
  received N                    print "received N blocks=COUNT datagrams=COUNT"
  send N ID [HEX]               send a control block to the connected clients, as a device sends
                                names unasked: ID up to 32 bits, HEX its data bytes as hex digits
                                (up to 255 bytes; "-" or nothing for none)
  quiet N                       stop the device's status broadcasts
  talk N                        send them again
  last N K                      print the last K blocks and datagrams the device received, one
                                "last N block 0xID LEN HEX" or "last N datagram HEX" a line
  quit                          end the emulator, once it has answered "ok quit"
)";

// There are eleven enumerators, and each one appears in exactly one row of Commands. Error comes
// first and so has the value 0, which a value-initialized Command also takes.
enum class Command { Error, Logic, State, Cut, Resume, Received, Send, Quiet, Talk, Last, Quit };

// The array size is fixed at 11. A twelfth row without a larger size does not compile. A larger
// size without a new row adds a pair holding an empty name and Command::Error, and
// commandNamed("") would then return Error. Row order also matters to nameOf, which returns the
// first name it finds.
inline constexpr std::array<std::pair<std::string_view, Command>, 11> Commands{{
    {"error", Command::Error},
    {"logic", Command::Logic},
    {"state", Command::State},
    {"cut", Command::Cut},
    {"resume", Command::Resume},
    {"received", Command::Received},
    {"send", Command::Send},
    {"quiet", Command::Quiet},
    {"talk", Command::Talk},
    {"last", Command::Last},
    {"quit", Command::Quit},
}};

// Checks the rows in order and stops at the first one whose name matches Name exactly, byte for
// byte. The match is case-sensitive and nothing is trimmed, so "quit" gives Command::Quit, while
// "Quit" and "quit " give no value. The caller has to split the command word from its arguments
// first.
constexpr std::optional<Command> commandNamed(std::string_view Name)
{
    // The lowercase name is the table entry and the capitalized Name is the argument, so the two
    // differ only in case. Structured bindings over const references copy neither the views nor
    // the enumerators.
    for (const auto& [name, command] : Commands)
        if (name == Name)
            return command;
    // Reached when no row matched. With the table as it stands this includes the empty word,
    // because no row has an empty name.
    return std::nullopt;
}

// Reverse lookup that scans the same rows for the first one paired with What. Each enumerator has
// exactly one row, so for example nameOf(Command::Last) gives "last", and commandNamed(nameOf(c))
// gives c back for all eleven.
constexpr std::string_view nameOf(Command What)
{
    // The comparison is between enumerators, so the order of the rows decides which name comes
    // back only if an enumerator were ever listed twice.
    for (const auto& [name, command] : Commands)
        if (command == What)
            return name;
    // An empty view means What has no row, for instance a value cast from an integer outside 0 to
    // 10. For the eleven named enumerators this line is not reached while each keeps its row.
    return {};
}

} // namespace kvr::devemu
