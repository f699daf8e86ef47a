# GRBL, inches.
#
# G-code program (.nc) for GRBL controllers: absolute coordinates, feed rates per minute, lines
# ending in a line feed. GRBL gets only the commands it supports: no line numbers and no tool changes
# (it has no M6), so toolpaths with different tools must be saved one by one.
# The header's comments tell the operator what the job is for. They hold numbers only: GRBL acts on
# the characters ?, ! and ~ and on bytes above 127 wherever they stand, comments included, so a tool
# name could pause or reset the machine.
# The program goes to the home point, Z first, starts the spindle and waits two seconds (G4 P2,
# seconds in GRBL) for it to reach its speed, then sets the cutting feed.

POST_NAME = "GRBL (inch)"
FILE_EXTENSION = "nc"
UNITS = "INCHES"
LINE_ENDING = "[10]"

# Coordinates are written only when they change (flag C), so each carries its letter as prefix.
VAR X_POSITION = [X|C| X|1.4]
VAR Y_POSITION = [Y|C| Y|1.4]
VAR Z_POSITION = [Z|C| Z|1.4]
VAR X_HOME_POSITION = [XH|A||1.4]
VAR Y_HOME_POSITION = [YH|A||1.4]
VAR Z_HOME_POSITION = [ZH|A||1.4]
VAR X_MIN = [XMIN|A||1.4]
VAR Y_MIN = [YMIN|A||1.4]
VAR Z_MIN = [ZMIN|A||1.4]
VAR X_MAX = [XMAX|A||1.4]
VAR Y_MAX = [YMAX|A||1.4]
VAR Z_MAX = [ZMAX|A||1.4]
VAR X_LENGTH = [XLENGTH|A||1.4]
VAR Y_LENGTH = [YLENGTH|A||1.4]
VAR Z_LENGTH = [ZLENGTH|A||1.4]
VAR SAFE_Z_HEIGHT = [SAFEZ|A||1.4]
VAR FEED_RATE = [F|A||1.2]
VAR CUT_RATE = [FC|A||1.2]

begin HEADER
"(Material X [XMIN] to [XMAX], Y [YMIN] to [YMAX], Z [ZMIN] to [ZMAX])"
"(Material size [XLENGTH] x [YLENGTH] x [ZLENGTH] inches)"
"(Safe Z [SAFEZ], home X [XH] Y [YH] Z [ZH])"
"(Tool [T], spindle [S] rpm, feed [FC] inches/min)"
"G17 G20 G90 G94"
"G0 Z[ZH]"
"G0 X[XH] Y[YH]"
"M3 S[S]"
"G4 P2"
"F[FC]"

+ Rapid and retract moves set the feed rate to twice the cutting feed, so an F line also comes before
+ them; G0 ignores it, and the next cutting move gets its own F line first.
begin FEED_RATE_CHANGE
"F[F]"

begin RAPID_MOVE
"G0[X][Y][Z]"

begin PLUNGE_MOVE
"G1[X][Y][Z]"

begin FEED_MOVE
"G1[X][Y][Z]"

begin RETRACT_MOVE
"G0[X][Y][Z]"

begin FOOTER
"G0 Z[ZH]"
"M5"
"G0 X[XH] Y[YH]"
"M30"
