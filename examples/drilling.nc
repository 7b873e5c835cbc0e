; A 4 x 3 hole pattern driven by R parameters: change R10 to R16 to move, space or deepen it.
; R10 R11 first hole, R12 R13 pitch in X and Y, R14 depth, R15 clearance, R16 feed.
N10 G90 G17 G21
N20 T4 M6 ;6.8 mm drill
N30 S1800 M3
N40 R10=20 R11=15 R12=12.5 R13=10
N50 R14=-12 R15=2 R16=120
N60 G0 X=R10 Y=R11 Z=R15
; row 1, left to right
N70 G81 Z=R14 F=R16
N80 X=R10+R12
N90 X=R10+2*R12
N100 X=R10+3*R12
; row 2, right to left
N110 Y=R11+R13
N120 X=R10+2*R12
N130 X=R10+R12
N140 X=R10
; row 3, left to right
N150 Y=R11+2*R13
N160 X=R10+R12
N170 X=R10+2*R12
N180 X=R10+3*R12
N190 G80 G0 Z=R15+48
N200 M5
N210 M30
