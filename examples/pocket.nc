; Rectangular pocket 60 x 40, 6 deep, cut in two passes of 3 with a 10 mm end mill.
; R1 depth of a pass, R2 R3 pocket size, R4 step over, R5 tool radius.
N10 G90 G17 G21 ;absolute, XY plane, millimetres
N20 T1 M6
N30 S2400 M3 F400
N40 R1=3 R2=60 R3=40 R4=8 R5=5
N50 G0 X=R5 Y=R5 Z5
/N55 M8 ;coolant, skipped under block delete
; first pass
N60 G1 Z=-R1 F150
N70 X=R2-R5 F400
N80 Y=R5+R4
N90 X=R5
N100 Y=R5+2*R4
N110 X=R2-R5
N120 Y=R5+3*R4
N130 X=R5
N140 Y=R3-R5
N150 X=R2-R5
; second pass, twice as deep
N160 G0 Z5
N170 X=R5 Y=R5
N180 G1 Z=-2*R1 F150
N190 X=R2-R5 F400
N200 Y=R3-R5
N210 X=R5
N220 Y=R5
N230 G0 Z50
N240 M5 M9
N250 M30
