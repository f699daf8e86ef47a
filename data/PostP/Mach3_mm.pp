# Mach3, millimetres.
#
# G-code program (.tap) for Mach3: absolute coordinates, feed rates per minute, one command per
# line, lines ending in carriage return and line feed.
# The program selects the job's tool (T.. M6) and applies its length from the tool table (G43 H..);
# with a single tool whose length in the table is 0 this changes nothing. It then goes to the home
# point, Z first, starts the spindle and sets the cutting feed. Each tool change goes the same way.
# No dwell follows the spindle start: Mach3 reads G4 P in seconds or milliseconds by configuration.
# The header's comments tell the operator what the job is for. They hold numbers only: a name
# holding a parenthesis would nest comments, which the controller refuses.

POST_NAME = "Mach3 (mm)"
FILE_EXTENSION = "tap"
UNITS = "MM"
LINE_ENDING = "[13][10]"

# Coordinates are written only when they change (flag C), so each carries its letter as prefix.
VAR X_POSITION = [X|C| X|1.3]
VAR Y_POSITION = [Y|C| Y|1.3]
VAR Z_POSITION = [Z|C| Z|1.3]
VAR X_HOME_POSITION = [XH|A||1.3]
VAR Y_HOME_POSITION = [YH|A||1.3]
VAR Z_HOME_POSITION = [ZH|A||1.3]
VAR X_MIN = [XMIN|A||1.3]
VAR Y_MIN = [YMIN|A||1.3]
VAR Z_MIN = [ZMIN|A||1.3]
VAR X_MAX = [XMAX|A||1.3]
VAR Y_MAX = [YMAX|A||1.3]
VAR Z_MAX = [ZMAX|A||1.3]
VAR X_LENGTH = [XLENGTH|A||1.3]
VAR Y_LENGTH = [YLENGTH|A||1.3]
VAR Z_LENGTH = [ZLENGTH|A||1.3]
VAR SAFE_Z_HEIGHT = [SAFEZ|A||1.3]
VAR FEED_RATE = [F|A||1.1]
VAR CUT_RATE = [FC|A||1.1]

begin HEADER
"(Material X [XMIN] to [XMAX], Y [YMIN] to [YMAX], Z [ZMIN] to [ZMAX])"
"(Material size [XLENGTH] x [YLENGTH] x [ZLENGTH] mm)"
"(Safe Z [SAFEZ], home X [XH] Y [YH] Z [ZH])"
"(Tool [T], spindle [S] rpm, feed [FC] mm/min)"
"G17 G21 G40 G90 G94"
"T[T] M6"
"G43 H[T]"
"G0 Z[ZH]"
"G0 X[XH] Y[YH]"
"S[S] M3"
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

+ Between toolpaths with different tools: lift, stop the spindle, go to the home point, change the
+ tool and apply its length.
begin TOOLCHANGE
"G0 Z[ZH]"
"M5"
"G0 X[XH] Y[YH]"
"T[T] M6"
"G43 H[T]"
"S[S] M3"
"F[FC]"

begin FOOTER
"G0 Z[ZH]"
"M5"
"G0 X[XH] Y[YH]"
"M30"
