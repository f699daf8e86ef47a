# ShopBot, millimetres.
#
# Part file (.sbp) in the ShopBot command language: SA absolute coordinates, MS move speeds (per
# second: the scale turns the rates per minute into rates per second), J3 jogs for rapid and retract
# moves, M3 moves for cutting, lines ending in carriage return and line feed.
# The file first checks that the control software is set to millimetres (system variable 25:
# 0 inches, 1 millimetres) and stops with a message otherwise.
# Spindle: TR sets its speed where the spindle speed is controlled by the software, SO,1,1 switches
# output 1 (the spindle) on and PAUSE 2 waits two seconds for it to reach speed; SO,1,0 switches it off.
# No tool changes: toolpaths with different tools must be saved one by one.
# The header's comments tell the operator what the job is for; a comment runs to the end of its line,
# so the tool's name cannot break it.

POST_NAME = "ShopBot (mm)"
FILE_EXTENSION = "sbp"
UNITS = "MM"
LINE_ENDING = "[13][10]"

VAR CUT_RATE = [FC|A||1.3|0.0166666666666667]
VAR PLUNGE_RATE = [FP|A||1.3|0.0166666666666667]

begin HEADER
"'Units: millimetres"
"'Tool: [TOOLNAME]"
"'Tool number [T], spindle [S] rpm"
"'Material X [XMIN] to [XMAX], Y [YMIN] to [YMAX], Z [ZMIN] to [ZMAX]"
"'Material size [XLENGTH] x [YLENGTH] x [ZLENGTH]"
"'Safe Z [SAFEZ], home X [XH] Y [YH] Z [ZH]"
"IF %(25)=0 THEN GOTO UNIT_ERROR"
"SA"
"MS,[FC],[FP]"
"JZ,[ZH]"
"J2,[XH],[YH]"
"TR,[S]"
"SO,1,1"
"PAUSE 2"

begin RAPID_MOVE
"J3,[X],[Y],[Z]"

begin PLUNGE_MOVE
"M3,[X],[Y],[Z]"

begin FEED_MOVE
"M3,[X],[Y],[Z]"

begin RETRACT_MOVE
"J3,[X],[Y],[Z]"

begin FOOTER
"JZ,[ZH]"
"SO,1,0"
"J2,[XH],[YH]"
"END"
"'"
"UNIT_ERROR:"
"'This file is in millimetres: set the control software to millimetres, then run the file again."
"PAUSE"
"END"
